/*
 * Wraps a mesh writer so that each vertex is turned before the inner writer gets it; apart from
 * wants_text, the other calls pass straight through. Face indices need no change because vertices
 * keep their number and order, and each turn is a rotation, not a mirror image, so winding is
 * preserved.
 */
#include "convert/formats/turned_writer.hpp"

#include <utility>

namespace tarvolen {
namespace {

class Turned final : public MeshWriter {
 public:
  Turned(std::unique_ptr<MeshWriter> inner, int up, int target) : inner_(std::move(inner)), up_(up), target_(target) {}
  void begin_object(OutFile& out, const std::string& name) override { inner_->begin_object(out, name); }
  void expect(std::int64_t vertices, std::int64_t faces) override { inner_->expect(vertices, faces); }
  void vertex(OutFile& out, double x, double y, double z) override {
    // Turns this call's own copies in place.
    TurnUp(up_, target_, x, y, z);
    inner_->vertex(out, x, y, z);
  }
  // The values, never the words: a turned coordinate is a negated value.
  bool wants_text() const override { return false; }
  void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) override { inner_->face(out, a, b, c); }
  void end_object(OutFile& out) override { inner_->end_object(out); }
  void abandon_object() override { inner_->abandon_object(); }
  bool finish(OutFile& out) override { return inner_->finish(out); }
  std::string failed_part() const override { return inner_->failed_part(); }

 private:
  std::unique_ptr<MeshWriter> inner_;
  int up_, target_;
};

}  // namespace

void TurnUp(int up, int target, double& x, double& y, double& z) {
  // Copies are needed because the outputs overwrite the inputs: X-up (1, 2, 3) becomes (-2, 1, 3)
  // for Y-up. Pairs not listed leave the point alone.
  const double x0 = x, y0 = y, z0 = z;
  if (target == kAxisY && up == kAxisZ) x = x0, y = z0, z = -y0;       // -90 degrees about X
  else if (target == kAxisY && up == kAxisX) x = -y0, y = x0, z = z0;  // +90 degrees about Z
  else if (target == kAxisZ && up == kAxisY) x = x0, y = -z0, z = y0;  // +90 degrees about X
  else if (target == kAxisZ && up == kAxisX) x = -z0, y = y0, z = x0;  // -90 degrees about Y
}

std::unique_ptr<MeshWriter> TurnedWriter(std::unique_ptr<MeshWriter> writer, int up, int target) {
  // Left unwrapped, the writer keeps its own wants_text answer.
  if (up < 0 || up == target) return writer;
  return std::make_unique<Turned>(std::move(writer), up, target);
}

}  // namespace tarvolen
