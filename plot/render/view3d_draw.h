// 3-D graph drawing (only what other components call so far).
#pragma once

// Number of x-y curves stacked along z in a 3-D graph (0 when they are not stacked).
int view3d_stack_count();
