# Run inside Blender (blender -b --factory-startup --python THIS -- LIST OUT):
# imports each file named in LIST (a line each: its path and the importer,
# an operator of bpy.ops) into an empty scene and writes, per file, every mesh object's name,
# vertex and face counts and bounding box as Blender places it (world
# coordinates, Z up) to OUT as JSON.
import json
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
files = [line.split() for line in open(args[0]) if line.strip()]
results = {}
for path, importer in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    group, name = importer.split(".")
    operator = getattr(getattr(bpy.ops, group), name)
    try:
        if importer == "import_scene.gltf":
            # Debian 12's default shading path calls a NumPy alias that NumPy
            # 1.24 removed: flat shading takes the other path.
            operator(filepath=path, import_shading="FLAT")
        else:
            operator(filepath=path)
    except Exception as e:  # the file is refused: told, not fatal
        results[path] = {"error": str(e)}
        continue
    meshes = []
    for o in bpy.context.scene.objects:
        if o.type != "MESH":
            continue
        corners = [o.matrix_world @ v.co for v in o.data.vertices]
        box = {"min": [min(c[i] for c in corners) for i in range(3)],
               "max": [max(c[i] for c in corners) for i in range(3)]} if corners else None
        meshes.append({"name": o.name, "vertices": len(o.data.vertices), "faces": len(o.data.polygons),
                       "bbox": box})
    results[path] = {"meshes": meshes}
json.dump(results, open(args[1], "w"))
