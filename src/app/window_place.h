#pragma once
// Where a small editor window reappears: at its remembered place, pulled back inside the
// desktop so that a window saved on a larger screen is never lost off its edge.
class QWidget;

namespace kv {

void MoveInsideDesktop(QWidget* window, int x, int y);

}  // namespace kv
