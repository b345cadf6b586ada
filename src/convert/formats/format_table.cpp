#include "convert/formats/format_table.hpp"

#include <array>
#include <cctype>

#include "convert/formats/turned_writer.hpp"

namespace tarvolen {
namespace {

// With --up, OBJ's readers take +Y for up, PLY's and STL's +Z: the
// vertices are turned to that. glTF turns its root node instead.
constexpr auto kFormats = std::to_array<FormatInfo>({
    {"asc", ".asc", false, false, false, "3D Studio tri-mesh objects", "flat", "3D Studio", "3D Studio ASCII",
     {"3D Studio ASCII scene: one tri-mesh object per POLYHEDRON, the numbers as text (ten decimals)", "flat",
      "3D Studio", "3D Studio ASCII scene, the default"},
     nullptr},
    {"obj", ".obj", false, false, false, "OBJ, an o block per object", "flat", "Blender, MeshLab, ...", "OBJ",
     {"Wavefront OBJ: one `o` block per object, indices counted across the file, shortest round-trip coordinates",
      "flat", "Blender, MeshLab, nearly every 3D tool", "Wavefront OBJ, one\n.Ql o\nblock per object"},
     [](const PictureSettings& s) { return TurnedWriter(MakeObjWriter(), s.up, kAxisY); }},
    {"ply", ".ply", true, false, false, "binary PLY, one mesh", "flat", "MeshLab, CloudCompare", "PLY",
     {"PLY, binary little-endian: one mesh (objects of one file merged), float32 coordinates, int faces",
      "flat (faces wait for the vertices: their first MiB in memory, the rest in a temporary file in `$TMPDIR`)",
      "MeshLab, CloudCompare, Blender", "PLY, binary little\\-endian, one mesh"},
     [](const PictureSettings& s) { return TurnedWriter(MakePlyWriter(false), s.up, kAxisZ); }},
    {"ply-ascii", ".ply", true, false, false, "PLY as text, one mesh", "flat", "the same", "PLY",
     {"PLY as text: the same mesh, shortest round-trip coordinates (double)", "flat (the same)", "the same",
      "PLY as text, one mesh"},
     [](const PictureSettings& s) { return TurnedWriter(MakePlyWriter(true), s.up, kAxisZ); }},
    {"stl", ".stl", true, false, false, "binary STL, one mesh", "one object", "slicers, CAD tools", "STL",
     {"binary STL: one mesh of triangles, each with its normal and three float32 vertices",
      "one object's vertices (12 bytes each: 32 MiB for 1.4 M vertices)", "slicers, CAD tools, Blender",
      "binary STL, one mesh"},
     [](const PictureSettings& s) { return TurnedWriter(MakeStlWriter(), s.up, kAxisZ); }},
    {"gltf", ".gltf", false, true, false, "glTF 2.0, a node per object", "flat", "web viewers, engines", "glTF",
     {"glTF 2.0: one node and one mesh per object in one scene, the buffer embedded as a data URI",
      "flat: the data spooled to a temporary file, the document a few lines per object (14 MiB for 1.4 M "
      "vertices, 2.8 M faces)",
      "web viewers, game engines, Blender", "glTF 2.0, one node and mesh per object, the buffer embedded"},
     [](const PictureSettings& s) { return MakeGltfWriter(false, s.up); }},
    {"glb", ".glb", false, true, false, "binary glTF 2.0", "flat", "the same", "glTF",
     {"binary glTF 2.0: the same with the buffer as its binary chunk", "flat (12 MiB for the same)", "the same",
      "binary glTF 2.0"},
     [](const PictureSettings& s) { return MakeGltfWriter(true, s.up); }},
    {"png", ".png", false, true, true, "a picture of the objects", "one object", "any image viewer", "PNG pictures",
     {"a picture of the object (with `-s`, of every object together), drawn on the CPU",
      "one object's vertices (12 bytes each: 17 MiB for 1.4 M vertices) and the picture (8.5 bytes a pixel: "
      "2.1 MiB at 512; N + 1 with `-j N` above 1, but no more than 1 GiB of them handed to workers, each with up "
      "to 65536 faces waiting, 24 bytes each and 44 more while drawn nearest first)",
      "any image viewer, browsers, file managers",
      "a picture of the object (see\n.Fl \\-size ) ;\nwith\n.Fl s ,\none picture of every object of every\n"
      ".Ar file\ntogether"},
     [](const PictureSettings& s) { return MakePngWriter(s); }},
});

}  // namespace

std::span<const FormatInfo> Formats() { return kFormats; }

MeshFormat AscFormat() { return &kFormats[0]; }

MeshFormat FormatOfExtension(std::string_view ext) {
  for (const FormatInfo& f : kFormats) {
    const std::string_view e = f.extension;
    if (e.size() != ext.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < e.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(ext[i])) == e[i];
    if (same) return &f;
  }
  return nullptr;
}

bool ParseMeshFormat(std::string_view text, MeshFormat& format) {
  for (const FormatInfo& f : kFormats) {
    if (text == f.name) {
      format = &f;
      return true;
    }
  }
  return false;
}

std::unique_ptr<MeshWriter> MakeMeshWriter(MeshFormat format, const PictureSettings& picture) {
  return format->make ? format->make(picture) : nullptr;
}

}  // namespace tarvolen
