// Names of the application's D-Bus presence. The running application owns the bus name and serves the
// freedesktop Application interface and its own intents interface on one object.
#pragma once

namespace quillmoor::appkit::ExplorerDBus {

inline constexpr const char *kServiceName = "org.quillmoor.Explorer";
inline constexpr const char *kObjectPath = "/org/quillmoor/Explorer";
inline constexpr const char *kApplicationInterface = "org.freedesktop.Application";
inline constexpr const char *kIntentsInterface = "org.quillmoor.Explorer.Intents";

inline constexpr const char *kErrorNotFound = "org.quillmoor.Explorer.Error.NotFound";
inline constexpr const char *kErrorTerminated = "org.quillmoor.Explorer.Error.Terminated";
inline constexpr const char *kErrorRestricted = "org.quillmoor.Explorer.Error.Restricted";
inline constexpr const char *kErrorHelperRequired = "org.quillmoor.Explorer.Error.HelperRequired";
inline constexpr const char *kErrorUnavailable = "org.quillmoor.Explorer.Error.Unavailable";
inline constexpr const char *kErrorFailed = "org.quillmoor.Explorer.Error.Failed";

}  // namespace quillmoor::appkit::ExplorerDBus
