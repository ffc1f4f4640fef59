// Integer rectangles in device pixels: containment (edges included), normalising, union.
#include "plot/kernel/rects.h"

#include <algorithm>

#include "plot/shell/mouse.h"

// The rectangle must have left <= right and top <= bottom. With swapped edges no point can pass
// both tests, so run rect_normalize first.
int rect_contains_point(int x, int y, const RECT* r) {
    return x >= r->left && x <= r->right && y >= r->top && y <= r->bottom ? 1 : 0;
}

int rect_has_mouse(const RECT* r) {
    POINT p = mouse_last_point();
    return rect_contains_point(p.x, p.y, r);
}

void rect_normalize(RECT* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

// Built in a local, so result may be a or b. An all-zero rectangle still counts and stretches the
// union to the origin.
void rect_union(const RECT* a, const RECT* b, RECT* result) {
    RECT u;
    u.left = std::min(a->left, b->left);
    u.top = std::min(a->top, b->top);
    u.right = std::max(a->right, b->right);
    u.bottom = std::max(a->bottom, b->bottom);
    *result = u;
}
