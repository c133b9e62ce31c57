#pragma once
// The two small enumerations that the hidden-line pipeline writes into render
// edges and polylines.

// What an edge is in the drawing (m_kind of edges and polylines).
enum EdgeKind : int {
  EK_SILHOUETTE = 1,          // shared by a face turned towards the eye and one turned away
  EK_INTERSECTION_PIECE = 2,  // a piece of a split intersection edge; every intersection polyline
  EK_SUPPRESSED = 3,          // a shared edge that is never drawn
  EK_BORDER = 4,              // initial kind: an edge of one face only, or unclassified
  EK_CREASE = 5,              // shared by two visible faces that meet at a sharp angle
};

// How much of an edge the eye sees (m_visibility of edges).
enum EdgeVisibility : int {
  EV_UNTESTED = 0,  // a new edge or a piece not yet tested
  EV_VISIBLE = 1,   // both ends visible (or the midpoint visible)
  EV_HIDDEN = 2,    // both ends hidden (or the midpoint hidden)
  EV_PARTLY = 3,    // exactly one end visible
};
