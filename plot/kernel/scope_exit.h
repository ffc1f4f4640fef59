// A restore step run when a scope ends, however it ends: drawing code changes shared model
// state (flags, pens, colour maps) for a while and must always put it back.
#pragma once

template <class F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;
