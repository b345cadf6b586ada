// --up for the mesh formats whose readers take an up axis of their own:
// a writer that hands the format's writer each vertex turned a quarter turn
// (or none), so that the data's up axis becomes the format's. A quarter
// turn exchanges two coordinates and negates one: no number is rounded.
#pragma once

#include <memory>

#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {

// Axes as --up names them: 0 x, 1 y, 2 z.
enum Axis : int { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

// (x, y, z) turned so that the axis `up` points along `target`: (x, z, -y)
// for Z-up data in a Y-up format, (x, -z, y) for Y-up data in a Z-up one.
void TurnUp(int up, int target, double& x, double& y, double& z);

// `writer` with its vertices turned from `up` to `target`; `writer` itself
// when nothing turns (`up` not given, or the format's own).
std::unique_ptr<MeshWriter> TurnedWriter(std::unique_ptr<MeshWriter> writer, int up, int target);

}  // namespace tarvolen
