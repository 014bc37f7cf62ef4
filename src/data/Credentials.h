#pragma once
// The user and password the program opens both databases with.
namespace gustel::db {

inline constexpr const char* kUser = "SYSDBA";
inline constexpr const char* kPassword = "bronzeowl";

}  // namespace gustel::db
