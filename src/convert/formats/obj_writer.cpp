#include <cstdio>
#include <memory>

#include "convert/formats/mesh_bytes.hpp"
#include "convert/formats/mesh_writer.hpp"

namespace tarvolen {
namespace {

class ObjWriter final : public MeshWriter {
 public:
  void begin_object(OutFile& out, const std::string& name) override {
    out.put("o ");
    out.put(name.empty() ? std::string("_") : name);  // as its file is named
    out.put("\n");
    base_ = written_;
  }
  void vertex(OutFile& out, double x, double y, double z) override {
    PutShortest3(out, "v ", x, y, z);
    ++written_;
  }
  bool wants_text() const override { return true; }
  void vertex_text(OutFile& out, std::string_view x, std::string_view y, std::string_view z) override {
    PutText3(out, "v ", x, y, z);
    ++written_;
  }
  void face(OutFile& out, std::int64_t a, std::int64_t b, std::int64_t c) override {
    // OBJ counts vertices from 1 across the whole file.
    char* p = out.reserve(4 + 3 * 21);
    char* const p0 = p;
    *p++ = 'f';
    for (std::int64_t v : {a, b, c}) {
      *p++ = ' ';
      p = PutIndex(p, base_ + v + 1);
    }
    *p++ = '\n';
    out.advance(static_cast<std::size_t>(p - p0));
  }
  void end_object(OutFile&) override {}
  void abandon_object() override { written_ = base_; }
  bool finish(OutFile&) override { return true; }

 private:
  std::int64_t written_ = 0;  // vertices written to the file so far
  std::int64_t base_ = 0;     // of them, before the current object
};


}  // namespace

std::unique_ptr<MeshWriter> MakeObjWriter() { return std::make_unique<ObjWriter>(); }

}  // namespace tarvolen
