// Parse-plus-evaluate speed of the expression evaluator against muparser.
//
// muparser is loaded at run time through its C interface (libmuparser.so.2),
// so this program needs no link-time dependency on it; without the library
// only our own timings are reported. At the end the program prints, per
// expression and as a geometric mean, our time divided by muparser's.
#include "expression/expression_eval.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace zorvo;

namespace {

struct Case {
    const char *name;
    const char *text;
};

// Written in the common part of both languages.
const Case Cases[] = {
    {"sum", "2+3*4"},
    {"arith", "(1.5+2.25)*(3-1)/7 - 4*(2.5-1.25)/3"},
    {"power", "2^10 - 3*4/5 + (7-2)*(8+1)^2"},
    {"funcs", "sin(0.5)+cos(0.25)*sqrt(16) - exp(1.5)/ln(10)"},
    {"long", "((1+2)*(3+4)-(5+6)*(7-8))/((9+10)*(11-12)+13) + abs(-14.5)*log10(1000) - sqrt(2)^2"},
};

// ---- muparser through its C interface ----

using MuHandle = void *;
struct MuParser {
    MuHandle (*create)(int) = nullptr;
    void (*release)(MuHandle) = nullptr;
    void (*setExpr)(MuHandle, const char *) = nullptr;
    double (*eval)(MuHandle) = nullptr;
    int (*error)(MuHandle) = nullptr;
    bool loaded = false;

    MuParser()
    {
        void *lib = dlopen("libmuparser.so.2", RTLD_NOW);
        if (!lib)
            lib = dlopen("libmuparser.so", RTLD_NOW);
        if (!lib)
            return;
        create = reinterpret_cast<MuHandle (*)(int)>(dlsym(lib, "mupCreate"));
        release = reinterpret_cast<void (*)(MuHandle)>(dlsym(lib, "mupRelease"));
        setExpr = reinterpret_cast<void (*)(MuHandle, const char *)>(dlsym(lib, "mupSetExpr"));
        eval = reinterpret_cast<double (*)(MuHandle)>(dlsym(lib, "mupEval"));
        error = reinterpret_cast<int (*)(MuHandle)>(dlsym(lib, "mupError"));
        loaded = create && release && setExpr && eval && error;
    }
};

MuParser &muparser()
{
    static MuParser p;
    return p;
}

void bmZorvo(benchmark::State &state, const char *text)
{
    ExpressionEval::SymbolTable table;
    table.raiseUndefined = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpressionEval::EvaluateExpression(text, &table));
}

void bmMuParser(benchmark::State &state, const char *text)
{
    MuParser &mu = muparser();
    if (!mu.loaded) {
        state.SkipWithError("libmuparser.so.2 not found");
        return;
    }
    MuHandle h = mu.create(0 /* floating point */);
    for (auto _ : state) {
        mu.setExpr(h, text);  // the next evaluation parses again
        benchmark::DoNotOptimize(mu.eval(h));
    }
    if (mu.error(h))
        state.SkipWithError("muparser reported an error");
    mu.release(h);
}

// Keeps the time per iteration of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.iterations > 0)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    for (const Case &c : Cases) {
        benchmark::RegisterBenchmark((std::string("zorvo/") + c.name).c_str(), bmZorvo, c.text);
        benchmark::RegisterBenchmark((std::string("muparser/") + c.name).c_str(), bmMuParser, c.text);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double logSum = 0;
    int n = 0;
    std::printf("\nparse + evaluate, our time / muparser's time:\n");
    for (const Case &c : Cases) {
        const auto ours = reporter.times.find(std::string("zorvo/") + c.name);
        const auto theirs = reporter.times.find(std::string("muparser/") + c.name);
        if (ours == reporter.times.end() || theirs == reporter.times.end() || theirs->second <= 0)
            continue;
        const double ratio = ours->second / theirs->second;
        std::printf("  %-8s %6.3f\n", c.name, ratio);
        logSum += std::log(ratio);
        ++n;
    }
    if (n > 0)
        std::printf("  geometric mean %6.3f (goal <= 3)\n", std::exp(logSum / n));
    benchmark::Shutdown();
    return 0;
}
