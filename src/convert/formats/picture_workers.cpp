/*
 * Queues pictures for worker threads and recycles the finished ones. finish() adds a job and
 * returns its future, run() takes jobs in order, fulfils each promise and leaves the picture in
 * done_, and take() gives it back. One mutex guards the queue, the spares and the count in hand.
 */
#include "convert/formats/picture_workers.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "convert/base/signals.hpp"
#include "convert/formats/png_encoder.hpp"

namespace tarvolen {

bool SameFrame(const PictureFrame& a, const PictureFrame& b) {
  return a.fixed == b.fixed && a.up == b.up && std::equal(a.min, a.min + 3, b.min) &&
         std::equal(a.max, a.max + 3, b.max) && a.turned == b.turned && a.azimuth == b.azimuth &&
         a.elevation == b.elevation;
}

bool Fits(const SparePicture& spare, int size, const PictureFrame& frame, int threads) {
  return spare.picture && spare.size == size && SameFrame(spare.frame, frame) && spare.threads == threads;
}

int PicturesInHand(int threads, int size) {
  const std::uint64_t bytes = std::uint64_t{8} * static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(size);
  // At 8192 pixels a side two pictures fit, so 8 threads still give 2; a size of 0 divides by 1,
  // not 0.
  const std::uint64_t fit = (std::uint64_t{1} << 30) / std::max<std::uint64_t>(bytes, 1);
  return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::max(threads, 1), fit)));
}

PictureWorkers::~PictureWorkers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under the lock, so a worker about to sleep cannot miss it.
    quit_ = true;
  }
  work_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::future<OutFile::Produced> PictureWorkers::finish(SparePicture picture) {
  std::unique_lock<std::mutex> lock(mu_);
  const int threads = PicturesInHand(picture.threads, picture.size);
  room_.wait(lock, [&] { return in_hand_ < threads; });
  // Another thread starts only when the jobs in hand could occupy every worker: with 2 workers and
  // 1 job in hand, none is added.
  if (static_cast<int>(workers_.size()) <= in_hand_) workers_.push_back(StartHelper([this] { run(); }));
  jobs_.push_back({std::move(picture), {}});
  ++in_hand_;
  // Taken before unlocking, while the job is surely still at the back of the queue.
  std::future<OutFile::Produced> bytes = jobs_.back().promise.get_future();
  lock.unlock();
  work_.notify_one();
  return bytes;
}

std::unique_ptr<Picture> PictureWorkers::take(int size, const PictureFrame& frame, int threads) {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(done_, [&](const SparePicture& d) { return !Fits(d, size, frame, threads); });
  if (done_.empty()) return nullptr;
  std::unique_ptr<Picture> p = std::move(done_.back().picture);
  done_.pop_back();
  return p;
}

void PictureWorkers::run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    work_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    // Empty here means quitting; jobs still queued are finished first, so their futures get a
    // result.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    OutFile::Produced png;
    std::string why;
    try {
      job.picture.picture->end_object();
      if (!EncodePng(*job.picture.picture, png.bytes, why)) png.err = ENOMEM;
    } catch (const std::bad_alloc&) {
      png.err = ENOMEM;
    }
    // A failed encoding may leave partial bytes.
    if (png.err != 0) png.bytes.clear();
    job.promise.set_value(std::move(png));
    lock.lock();
    done_.push_back(std::move(job.picture));
    --in_hand_;
    room_.notify_all();
  }
}

}  // namespace tarvolen
