#pragma once

namespace tarnwick::testing {

// Gives up, for the calling thread, the capabilities that let root read and write where the
// permissions say no (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER), so that a read-only
// folder refuses it whoever runs the tests. Meant for a child process; ends it with status 3
// when the system refuses.
void obey_file_permissions();

} // namespace tarnwick::testing
