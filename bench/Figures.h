// The figures of the benchmark table, one function per source file. Each adds
// its rows to the table; a figure that cannot be measured says why on stderr
// and adds nothing.
#pragma once

#include "Options.h"
#include "Table.h"

namespace bench {

void MeasureLateBinding(const Options& options, Table& table);     // figures 1 and 2
void MeasurePortList(const Options& options, Table& table);        // figures 3, 4, 5 and 7
void MeasureScriptWalk(const Options& options, Table& table);      // figure 6
void MeasureHeapContention(const Options& options, Table& table);  // figure 8

}  // namespace bench
