#pragma once
// The number of cores the process may run on: the cores of its CPU affinity mask (taskset, a
// container's cpuset), not every core of the machine. Both transport libraries start one thread per
// usable core; more threads than cores only share the same cores and slow each batch down.

namespace transport {

int UsableCores();

} // namespace transport
