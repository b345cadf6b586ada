// Writes a deterministic, realistic Symbolics geometry file of about the
// requested size: GROUP bodies holding POLYHEDRON bodies of thousands of
// vertices, with negative values, exponents and words between elements.
//
//   gen_sym MEGABYTES OUTPUT [--vertices N] [--objects-max K] [--surface 1]
//
// Faces join random vertices of their object, unless --surface 1 makes
// each object a closed bumpy sphere whose faces join grid neighbours (the
// shape of a real model: many small faces, for the pictures).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::uint64_t g_state = 0x9E3779B97F4A7C15ull;

std::uint64_t next() {
  // splitmix64
  std::uint64_t z = (g_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

// A coordinate word as modelling tools write them.
void coord(std::string& out) {
  char buf[64];
  const int kind = below(20);
  const double v = (static_cast<double>(next() % 2000000) - 1000000.0) / 1000.0;
  if (kind == 0) {
    std::snprintf(buf, sizeof buf, "%.3e", v / 100.0);  // 1.234e-01
  } else if (kind == 1) {
    std::snprintf(buf, sizeof buf, "%.2E", v * 10.0);
  } else if (kind == 2) {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  } else if (kind < 6) {
    std::snprintf(buf, sizeof buf, "%.6f", v / 7.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.3f", v);
  }
  out += buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_sym MEGABYTES OUTPUT [--vertices N] [--objects-max K] [--surface 1]\n");
    return 2;
  }
  const double megabytes = std::atof(argv[1]);
  const std::uint64_t target = static_cast<std::uint64_t>(megabytes * 1024 * 1024);
  int vertices = 5000;
  long objects_max = -1;
  bool surface = false;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--vertices") == 0) vertices = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--objects-max") == 0) objects_max = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--surface") == 0) surface = std::atoi(argv[i + 1]) != 0;
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  std::string out;
  out.reserve(1 << 22);
  std::uint64_t written = 0;
  auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), f);
    written += out.size();
    out.clear();
  };
  out += ";;; -*- Mode: Lisp; Syntax: Common-Lisp; Package: GEOMETRY; Base: 10 -*-\n";
  long object = 0;
  while (written + out.size() < target && (objects_max < 0 || object < objects_max)) {
    if (object % 20 == 0) {
      out += "(define-body\n :name \"GROUP" + std::to_string(object / 20) +
             "\" :body GROUP :parts (\"...\"))\n";
    }
    ++object;
    int nv = vertices / 2 + below(vertices);
    int nf = nv * 2 - 4;
    // A surface: rows x cols vertices on a bumpy sphere, two faces a cell.
    const int cols = surface ? std::max(3, static_cast<int>(std::sqrt(nv * 1.4))) : 0;
    const int rows = surface ? std::max(2, nv / cols) : 0;
    if (surface) nv = rows * cols, nf = 2 * (rows - 1) * cols;
    char name[32];
    std::snprintf(name, sizeof name, "\"PART%05ld\"", object);
    out += std::string("(define-body\n :name ") + name + " :body POLYHEDRON :color (0.6 0.6 0.7)\n";
    out += " :description (:vertices " + std::to_string(nv) + " :faces " + std::to_string(nf) + ")\n";
    out += " :numbered-vertices (";
    for (int v = 1; v <= nv; ++v) {
      out += "(" + std::to_string(v) + " ";
      if (surface) {
        const double th = M_PI * ((v - 1) / cols + 0.5) / rows, ph = 2 * M_PI * ((v - 1) % cols) / cols;
        const double r = 10 + 0.3 * std::sin(7 * th) * std::cos(5 * ph);
        char xyz[96];
        std::snprintf(xyz, sizeof xyz, "%.4f %.4f %.4f", r * std::sin(th) * std::cos(ph),
                      r * std::sin(th) * std::sin(ph), r * std::cos(th));
        out += xyz;
      } else {
        coord(out);
        out += ' ';
        coord(out);
        out += ' ';
        coord(out);
      }
      out += v == nv ? "))\n" : (v % 2 == 0 ? ")\n   " : ") ");
      if (out.size() > (1 << 21)) flush();
    }
    out += " :numbered-faces-by-vertex (";
    for (int i = 1; i <= nf; ++i) {
      if (surface) {
        // Cell k = (i - 1) / 2 of row r, column c: its two triangles.
        const int cell = (i - 1) / 2, r = cell / cols, c = cell % cols;
        const int a = r * cols + c + 1, b = r * cols + (c + 1) % cols + 1;
        const int d = (r + 1) * cols + (c + 1) % cols + 1, e = (r + 1) * cols + c + 1;
        out += "(" + std::to_string(i) + " " + std::to_string(a) + " " + std::to_string(i % 2 ? b : d) + " " +
               std::to_string(i % 2 ? d : e);
      } else {
        out += "(" + std::to_string(i) + " " + std::to_string(1 + below(nv)) + " " +
               std::to_string(1 + below(nv)) + " " + std::to_string(1 + below(nv));
      }
      out += i == nf ? ")))\n" : (i % 3 == 0 ? ")\n   " : ") ");
      if (out.size() > (1 << 21)) flush();
    }
    out += " :smoothing-groups nil)\n";
  }
  flush();
  std::fclose(f);
  return 0;
}
