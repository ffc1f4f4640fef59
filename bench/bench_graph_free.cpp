// Closing a graph with many curves: graph A holds N curves on N / 10 shared data chains, graph
// B (left open) as many curves again, one chain of each set shared with A. Times freeing A for
// growing N; the time per curve stays flat when freeing is linear.
// Usage: bench_graph_free [largest N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plot/graph/graph.h"
#include "plot/render/curve_style.h"

namespace {
DataBlock* new_chain() {
    DataBlock* b = cstyle_alloc_block(4, 2);
    b->rows = 4;
    return b;
}

CurveRecord* add_curve(GraphRecord* g, DataBlock* chain) {
    CurveRecord* c = cstyle_alloc_curve();
    c->blocks = chain;
    c->values_per_row = 2;
    c->next = g->curves;
    g->curves = c;
    return c;
}

// Builds A and B, frees A and returns the seconds it took; B goes afterwards.
double free_time(int n) {
    GraphRecord* a = graph_new_record();
    GraphRecord* b = graph_new_record();
    graph_list_append(a, &graph_page_list);
    graph_list_append(b, &graph_page_list);
    std::vector<DataBlock*> chains;
    for (int i = 0; i < n / 10; ++i) chains.push_back(new_chain());
    for (int i = 0; i < n; ++i) add_curve(a, chains[size_t(i) % chains.size()]);
    for (size_t i = 0; i < chains.size(); i += 2) add_curve(b, chains[i]);
    for (int i = int(chains.size() / 2); i < n; ++i) add_curve(b, new_chain());
    graph_list_unlink(a, &graph_page_list);
    const auto t = std::chrono::steady_clock::now();
    graph_free_record(a);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    graph_list_unlink(b, &graph_page_list);
    graph_free_record(b);
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 32000;
    for (int n = 1000; n <= largest; n *= 2) {
        const double s = free_time(n);
        std::printf("N = %6d curves: %8.3f ms, %6.3f us per curve\n", n, s * 1e3, s * 1e6 / n);
    }
    return 0;
}
