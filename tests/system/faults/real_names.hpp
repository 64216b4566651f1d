// Forced into the system layer's own sources in the fault build: its functions that can fail
// take these names, and failing_system.cpp defines the ones the rest of the tool calls, which
// fail on demand or else call these. public_names.hpp undoes the list.
#pragma once

#define open_input_file real_open_input_file
#define state_of_input_file real_state_of_input_file
#define remaining_input real_remaining_input
#define read_input real_read_input
#define close_input_file real_close_input_file
#define open_existing_output_file real_open_existing_output_file
#define create_output_file real_create_output_file
#define empty_output_file real_empty_output_file
#define write_output real_write_output
#define discard_output_file real_discard_output_file
#define duplicate_output_file real_duplicate_output_file
#define close_output_file real_close_output_file
#define identity_of_open_file real_identity_of_open_file
#define identity_of_named_file real_identity_of_named_file
#define leave_room_before_the_processor_time_limit real_leave_room_before_the_processor_time_limit
#define hold_interruptions real_hold_interruptions
#define guard_output_file real_guard_output_file
#define claim_output_file real_claim_output_file
#define release_output_file_guard real_release_output_file_guard
