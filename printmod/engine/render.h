#pragma once

#include "printmod/engine/geometry.h"
#include "printmod/engine/page.h"

class QPainter;

namespace printmod {

// Replays a page's steps onto an active painter: lines with pen width 2 (thick) or 1, texts
// fitted into their cells and inset by 5 units, bars filled module by module.
void RenderPage(const Page& page, QPainter& painter, const Geometry& geometry);

}  // namespace printmod
