// Secure random bytes from the kernel (getrandom, falling back to /dev/urandom).
#pragma once

#include <cstddef>
#include <string>

namespace xxs {

// Fills the buffer; throws std::runtime_error when no secure source answers.
void secure_random_bytes(unsigned char* out, std::size_t size);

// 128 random bits as 32 lower-case hexadecimal characters: a session credential.
std::string new_session_credential();

}  // namespace xxs
