// The conversion's sinks read beside --info's (a conversion that also
// catalogues), in a unit of their own: these copies of the body's loop
// stay out of the inlining budget of the plain conversion's.
#include "convert/pass/read_both.hpp"

#include "convert/pass/asc_sink.hpp"

namespace tarvolen {

End ReadBoth(BodyWalk& walk, AscSink<false>& sink, InfoSink& look) {
  Both<AscSink<false>, InfoSink> both(sink, look);
  return walk.read(both);
}
End ReadBoth(BodyWalk& walk, AscSink<true>& sink, InfoSink& look) {
  Both<AscSink<true>, InfoSink> both(sink, look);
  return walk.read(both);
}
End ReadBoth(BodyWalk& walk, MeshSink& sink, InfoSink& look) {
  Both<MeshSink, InfoSink> both(sink, look);
  return walk.read(both);
}
End ReadBoth(BodyWalk& walk, NoSink& sink, InfoSink& look) {
  Both<NoSink, InfoSink> both(sink, look);
  return walk.read(both);
}

}  // namespace tarvolen
