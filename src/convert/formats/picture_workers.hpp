// Pictures finished and encoded as PNG on threads of their own while the
// next objects are read: a worker takes a picture whose object's faces
// wait (Picture::hold_faces), draws them (end_object()) and encodes the
// picture, and puts the bytes through the future the caller waits on. At
// most PicturesInHand() pictures are handed over at once, so a caller that
// fills one meanwhile holds at most one more; a finished one is kept for
// the caller's next picture of the same size and frame (take()).
//
// One caller thread hands pictures over and takes them back; the workers
// are started as pictures come, up to PicturesInHand() of them.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/files/out_file.hpp"
#include "convert/formats/picture.hpp"

namespace tarvolen {

// A picture with what it was made for: reused only for the same.
struct SparePicture {
  std::unique_ptr<Picture> picture;
  int size = 0;
  PictureFrame frame;
  int threads = 1;
};

bool SameFrame(const PictureFrame& a, const PictureFrame& b);
// `spare` holds a picture made for these.
bool Fits(const SparePicture& spare, int size, const PictureFrame& frame, int threads);

// The pictures of `size` pixels a side that the workers hold at once with
// `threads` of them: one a thread, but no more than fit in 1 GiB (at least
// one): at 8192 pixels a side a picture is 512 MiB.
int PicturesInHand(int threads, int size);

class PictureWorkers {
 public:
  PictureWorkers() = default;
  // Waits for the pictures in hand to be finished.
  ~PictureWorkers();
  PictureWorkers(const PictureWorkers&) = delete;
  PictureWorkers& operator=(const PictureWorkers&) = delete;

  // Waits until fewer than PicturesInHand() pictures are in hand, then
  // hands over `picture`, its object's faces waiting: its PNG's bytes come
  // through the future (err ENOMEM, no bytes, when it could not be made).
  std::future<OutFile::Produced> finish(SparePicture picture);
  // A finished picture that fits, or null (and those that do not fit are
  // let go). Not emptied.
  std::unique_ptr<Picture> take(int size, const PictureFrame& frame, int threads);

 private:
  struct Job {
    SparePicture picture;
    std::promise<OutFile::Produced> promise;
  };
  void run();

  std::mutex mu_;
  std::condition_variable work_, room_;
  std::vector<std::thread> workers_;
  std::deque<Job> jobs_;
  int in_hand_ = 0;  // handed over and not finished yet
  std::vector<SparePicture> done_;
  bool quit_ = false;
};

}  // namespace tarvolen
