#pragma once

// Header names and values shared by the network layer, the document interface and the settings
// synchronisation.
namespace NetworkHeaders {
inline constexpr char UserAgent[] = "User-Agent";
inline constexpr char Accept[] = "Accept";
inline constexpr char JsonAcceptList[] = "application/json,text/plain,text/javascript";
inline constexpr char Synchronization[] = "X-Folv-Synchronization";
inline constexpr char SettingsUrl[] = "X-Folv-Settings-Url";
inline constexpr char SyncAllowed[] = "allowed";
inline constexpr char SyncDisallowed[] = "disallowed";
} // namespace NetworkHeaders
