/*
 * Looks up output formats in one constant table whose rows hold a format's texts, flags and a
 * function that builds its writer. Lookups by enum value, name or extension scan the rows from the
 * top and stop at the first match, so row order decides ties. Creating a writer finds the row,
 * then calls its function with the picture settings.
 */
#include "convert/formats/format_table.hpp"

#include <array>
#include <cctype>

#include "convert/formats/turned_writer.hpp"

namespace tarvolen {
namespace {

std::unique_ptr<MeshWriter> NoWriter(const PictureSettings&) { return nullptr; }
// With --up, OBJ's readers take +Y for up, PLY's and STL's +Z: the
// vertices are turned to that.
std::unique_ptr<MeshWriter> Obj(const PictureSettings& s) { return TurnedWriter(MakeObjWriter(), s.up, kAxisY); }
std::unique_ptr<MeshWriter> Ply(const PictureSettings& s) { return TurnedWriter(MakePlyWriter(false), s.up, kAxisZ); }
std::unique_ptr<MeshWriter> PlyAscii(const PictureSettings& s) {
  return TurnedWriter(MakePlyWriter(true), s.up, kAxisZ);
}
std::unique_ptr<MeshWriter> Stl(const PictureSettings& s) { return TurnedWriter(MakeStlWriter(), s.up, kAxisZ); }
// Both glTF forms hand the axis to the writer itself, which turns the scene with a root node and
// leaves the stored vertices as they came.
std::unique_ptr<MeshWriter> Gltf(const PictureSettings& s) { return MakeGltfWriter(false, s.up); }
std::unique_ptr<MeshWriter> Glb(const PictureSettings& s) { return MakeGltfWriter(true, s.up); }
std::unique_ptr<MeshWriter> Png(const PictureSettings& picture) { return MakePngWriter(picture); }

// Order matters: the first row is what FormatOf falls back on, and binary PLY must precede the
// text form to win ".ply".
constexpr auto kFormats = std::to_array<FormatInfo>({
    {MeshFormat::Asc, "asc", ".asc", false, false, "3D Studio tri-mesh objects", "flat", "3D Studio", "3D Studio ASCII", NoWriter},
    {MeshFormat::Obj, "obj", ".obj", false, false, "OBJ, an o block per object", "flat", "Blender, MeshLab, ...", "OBJ", Obj},
    {MeshFormat::Ply, "ply", ".ply", true, false, "binary PLY, one mesh", "flat", "MeshLab, CloudCompare", "PLY", Ply},
    {MeshFormat::PlyAscii, "ply-ascii", ".ply", true, false, "PLY as text, one mesh", "flat", "the same", "PLY", PlyAscii},
    {MeshFormat::Stl, "stl", ".stl", true, false, "binary STL, one mesh", "one object", "slicers, CAD tools", "STL", Stl},
    {MeshFormat::Gltf, "gltf", ".gltf", false, true, "glTF 2.0, a node per object", "flat", "web viewers, engines",
     "glTF", Gltf},
    {MeshFormat::Glb, "glb", ".glb", false, true, "binary glTF 2.0", "flat", "the same", "glTF", Glb},
    {MeshFormat::Png, "png", ".png", false, true, "a picture of the objects", "one object", "any image viewer",
     "PNG pictures", Png},
});

}  // namespace

std::span<const FormatInfo> Formats() { return kFormats; }

const FormatInfo& FormatOf(MeshFormat format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return f;
  // A value without a row gets the asc row, so the reference is valid for any argument.
  return kFormats[0];
}

const FormatInfo* FormatOfExtension(std::string_view ext) {
  for (const FormatInfo& f : kFormats) {
    const std::string_view e = f.extension;
    // Equal lengths keep ext[i] in range below; "ply" without its point (3 against 4) matches
    // nothing.
    if (e.size() != ext.size()) continue;
    bool same = true;
    // Only `ext` is lowered, so the table's extensions must be lower case: ".PLY" matches ".ply".
    // The cast keeps bytes above 127 from reaching tolower as negative values.
    for (std::size_t i = 0; i < e.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(ext[i])) == e[i];
    if (same) return &f;
  }
  return nullptr;
}

bool ParseMeshFormat(std::string_view text, MeshFormat& format) {
  for (const FormatInfo& f : kFormats) {
    // Names match exactly, case included; on failure `format` keeps its old value.
    if (text == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

const char* MeshExtension(MeshFormat format) { return FormatOf(format).extension; }

// The result is null for asc, so callers must check before using it.
std::unique_ptr<MeshWriter> MakeMeshWriter(MeshFormat format, const PictureSettings& picture) {
  return FormatOf(format).make(picture);
}

}  // namespace tarvolen
