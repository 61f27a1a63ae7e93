// Icon references carried by a snapshot are outside input: a row keeps its reference only when it names a
// file inside our own icon cache, judged from the text alone so nothing named by the snapshot is touched.
// The icon cache itself then reads only regular files that are really inside that folder.
#pragma once

#include <QString>

#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::appkit {

bool isIconReferenceInFolder(const QString &iconURI, const QString &folder);
// The snapshot with every other icon reference removed.
core::SavedTreeSnapshot withIconReferencesInFolder(core::SavedTreeSnapshot snapshot, const QString &folder);

}  // namespace quillmoor::appkit
