// The writer's helper thread when something it does throws: allocations
// made off the main thread fail on demand (this program replaces the global
// operator new), and the failure must become the file's, never the end of
// the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>

#include "convert/files/out_file.hpp"
#include "support/temp_dir.hpp"

namespace {

std::atomic<bool> g_fail_off_main{false};
const std::thread::id g_main = std::this_thread::get_id();

void* Allocate(std::size_t n) {
  if (g_fail_off_main.load(std::memory_order_relaxed) && std::this_thread::get_id() != g_main)
    throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace testing_support;

// The helper copies a queued file's name when it opens it: that copy fails.
// The file is told failed (out of memory), nothing after it is created, and
// the writer can still be closed and destroyed.
TEST(WriterFault, AllocationFailureOnTheHelperIsTheFilesFailure) {
  InTempDir tmp;
  const std::string first = "a-name-longer-than-any-inline-string.asc";
  {
    tarvolen::OutFile out;
    g_fail_off_main = true;
    out.queue_open(first, false);
    out.put("some bytes\r\n");
    out.queue_close();
    tarvolen::OutFile::Outcome o;
    ASSERT_TRUE(out.next_outcome(o, true));
    g_fail_off_main = false;
    EXPECT_EQ(o.kind, tarvolen::OutFile::Outcome::OpenFailed);
    EXPECT_EQ(o.err, ENOMEM);
    EXPECT_EQ(o.name, first);
    EXPECT_TRUE(out.error());
    out.queue_open("next.asc", false);
    out.put("more\r\n");
    out.queue_close();
    ASSERT_TRUE(out.next_outcome(o, true));
    EXPECT_EQ(o.kind, tarvolen::OutFile::Outcome::Skipped);
  }
  EXPECT_FALSE(exists(first));
  EXPECT_FALSE(exists("next.asc"));
}
