// Setting the code that last_system_error() reads, as a failed call of the system leaves it.
#pragma once

void set_system_error(int code);
