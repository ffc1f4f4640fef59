// Curve picking and the curve menu (only what other components call so far).
#pragma once

struct CurveRecord;

// The curve of the current graph with this id; a missing id is an internal fault.
CurveRecord* crv_find_or_abort(int id);
