// The catalogue's 3D view: the script (DIR/view.js, one copy per
// catalogue) that opens a card's object from its picture, loads its data
// from DIR/geometry/ (catalog_geometry.hpp) and draws it with WebGL2 as the
// CPU pictures are drawn: the same side, orthographic projection, fit to
// the object's extent, light and 256 shades, so that the first frame is the
// card's picture. Dragging turns it about its centre (half a degree a
// pixel), the wheel zooms; arrows turn 15 degrees, + and - zoom; a
// double-click or Escape goes back to the first view, Escape there closes
// it. The view's state is on its element (data-az, data-el, data-zoom,
// data-state) for scripts. Without WebGL2 the page says so above the cards
// and pictures open as pictures.
#pragma once

namespace tarvolen {

const char* ViewScript();

}  // namespace tarvolen
