// Gives back the names real_names.hpp took, once the system layer's headers have declared its
// functions under the real_ names.
#undef open_input_file
#undef state_of_input_file
#undef remaining_input
#undef read_input
#undef close_input_file
#undef open_existing_output_file
#undef create_output_file
#undef empty_output_file
#undef write_output
#undef discard_output_file
#undef duplicate_output_file
#undef close_output_file
#undef identity_of_open_file
#undef identity_of_named_file
#undef leave_room_before_the_processor_time_limit
#undef hold_interruptions
#undef guard_output_file
#undef claim_output_file
#undef release_output_file_guard
