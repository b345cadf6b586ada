# Run inside Blender (blender -b --factory-startup --python THIS -- LIST OUT):
# imports each file named in LIST (one a line) into an empty scene with
# Blender's own importer and writes, per file, every mesh object's name,
# vertex and face counts and bounding box as Blender places it (world
# coordinates, Z up) to OUT as JSON.
import json
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
files = [line.strip() for line in open(args[0]) if line.strip()]
results = {}
for path in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    ext = path.rsplit(".", 1)[1].lower()
    try:
        if ext == "obj":
            bpy.ops.wm.obj_import(filepath=path)
        elif ext == "ply":
            bpy.ops.import_mesh.ply(filepath=path)
        elif ext == "stl":
            bpy.ops.import_mesh.stl(filepath=path)
        else:
            # Debian 12's default shading path calls a NumPy alias that NumPy
            # 1.24 removed: flat shading takes the other path.
            bpy.ops.import_scene.gltf(filepath=path, import_shading="FLAT")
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
