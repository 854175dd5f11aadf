// The pipeline's benchmarks: open the 6000 x 4000 JPEG, turn it monochrome,
// save it as BMP, through the program's own commands (pipeline, against
// decode); pipeline_open, pipeline_mono, bmp_write and pipeline_save split it
// into its steps. And the peak memory of the program's own window with the
// JPEG opened and every effect clicked, measured in a process of its own.

#pragma once

#include <map>
#include <string>

// pipeline, pipeline_open, pipeline_mono, bmp_write and pipeline_save.
void registerPipelineBenchmarks();

// The child that measures the window: prints its peak memory in kB after
// the point and invert effects, then after the vibration effect; 0 if the
// picture opened whole.
int peakMemoryRun();

// Starts that child now, before this process grows: a child's peak starts
// at the size its parent had when it started it.
void runPeakMemoryChild();

// The pipeline and its steps against decode.
void printPipelineRatios(const std::map<std::string, double> &nanos);

// The window's peak memory from the child, against its limit, or that the
// child failed.
void printPeakMemory();
