// The per-frame view update: the window layer's views follow the running room's views.
#pragma once

// Nothing without a running room. A room without views undefines window views 0..7; otherwise
// each is redefined from the room view of its index when that one is visible, and the display
// scale becomes the application surface's size over the visible ports' bounding box. Views do
// not move after instances or cameras yet.
void UpdateViews();
