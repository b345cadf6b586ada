// A body read into an output's sink and, beside it, --info's InfoSink
// (Both): what a conversion that also catalogues reads each body with.
#pragma once

#include "convert/pass/body_walk.hpp"
#include "convert/pass/info_sink.hpp"

namespace tarvolen {

template <bool kCheck>
class AscSink;

End ReadBoth(BodyWalk& walk, AscSink<false>& sink, InfoSink& look);
End ReadBoth(BodyWalk& walk, AscSink<true>& sink, InfoSink& look);
End ReadBoth(BodyWalk& walk, MeshSink& sink, InfoSink& look);
End ReadBoth(BodyWalk& walk, NoSink& sink, InfoSink& look);

}  // namespace tarvolen
