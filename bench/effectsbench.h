// The effects' benchmarks, on the 6000 x 4000 test picture, against memcpy of
// the same 96 MB in the same run.
//
// Every effect of the table of effects is measured three times: its pass
// alone, under its key ("mono"), its whole command, under cmd_ and its key,
// and the command in the program's window showing the picture whole, shrunk
// for a 1920 x 1080 screen, under fitted_cmd_ and its key; fitted_redraw is
// one redraw of that window's view after the whole picture changed,
// fitted_sin the vibration pass alone in that window. fitted_refresh is the
// shrink alone, the picture to 1500 x 1000 (what fits a 1920 x 1080
// screen); qt_smooth_scaled is Qt's smooth scaling of the same picture to
// the same size, for comparison.
//
// point_pass_floor is the point pass with a kernel that does nothing,
// sin_no_events the vibration pass without its hook; kernel_mono,
// kernel_sepia and kernel_up are the row kernels alone in one thread, from
// buffer to buffer, and their _plain rows the plain C++ kernels that run
// where the processor has no AVX2.

#pragma once

#include <map>
#include <string>

// memcpy, each effect's pass under its key, the fitted view's refresh and
// Qt's smooth scaling.
void registerEffectPasses();

// The point pass's floor, the row kernels, the vibration pass without its
// hook, then each effect's command under cmd_ and its key.
void registerEffectCommands();

// The window showing the picture shrunk: its redraw, the vibration pass and
// every command in it, each for at least two seconds.
void registerFittedBenchmarks();

// The table's rows of the passes, the commands, the floor and the fitted
// refresh, each against memcpy and its target.
void printEffectRatios(const std::map<std::string, double> &nanos, double memcpyNanos);

// The table's row of Qt's smooth scaling, for comparison.
void printSmoothScaledRatio(const std::map<std::string, double> &nanos, double memcpyNanos);

// Each command with the picture shown whole against the same command at 1:1
// plus one redraw; the vibration pass against the same pass at 1:1.
void printFittedRatios(const std::map<std::string, double> &nanos, double memcpyNanos);
