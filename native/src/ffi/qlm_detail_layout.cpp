// Pins the detail records' sizes and offsets: they are a binary format shared with the callers.
#include <cstddef>

#include "qlm/qlm_detail.h"

// These checks run only at compile time and add nothing to the program: if a field in
// qlm/qlm_detail.h is moved, resized or realigned, the build stops here instead of a caller
// reading the wrong bytes. Sizes matter as much as offsets, because the header record is embedded
// in the larger ones and its growth shifts their totals. A deliberate layout change has to be made
// together in the header, these numbers and each caller's own declaration.
static_assert(sizeof(QlmDetailHeader) == 268 && alignof(QlmDetailHeader) == 4);
static_assert(offsetof(QlmDetailHeader, code) == 4);
static_assert(offsetof(QlmDetailHeader, message) == 8);
// The message has the 256 bytes from 8 up to 264, so lengthening it moves this count.
static_assert(offsetof(QlmDetailHeader, row_count) == 264);

// The header ends at 24 + 268 = 292, and the alignment of 8 rounds the size up to 296.
static_assert(sizeof(QlmDetailList) == 296 && alignof(QlmDetailList) == 8);
static_assert(offsetof(QlmDetailList, rows) == 8);
static_assert(offsetof(QlmDetailList, rows_length) == 16);
static_assert(offsetof(QlmDetailList, header) == 24);

static_assert(sizeof(QlmFileDescriptorRow) == 1060 && alignof(QlmFileDescriptorRow) == 4);
static_assert(offsetof(QlmFileDescriptorRow, kind) == 4);
static_assert(offsetof(QlmFileDescriptorRow, path) == 36);

static_assert(sizeof(QlmNetworkEndpointRow) == 204 && alignof(QlmNetworkEndpointRow) == 2);
static_assert(offsetof(QlmNetworkEndpointRow, local_address) == 32);
static_assert(offsetof(QlmNetworkEndpointRow, local_port) == 96);
static_assert(offsetof(QlmNetworkEndpointRow, local_approximate) == 98);
// An odd offset works only for a field with byte alignment, while the port after it must start on
// an even one, here 164.
static_assert(offsetof(QlmNetworkEndpointRow, remote_address) == 99);
static_assert(offsetof(QlmNetworkEndpointRow, remote_port) == 164);
static_assert(offsetof(QlmNetworkEndpointRow, remote_approximate) == 166);
static_assert(offsetof(QlmNetworkEndpointRow, state) == 167);
static_assert(offsetof(QlmNetworkEndpointRow, _reserved) == 199);

static_assert(sizeof(QlmThreadRow) == 56 && alignof(QlmThreadRow) == 8);
static_assert(offsetof(QlmThreadRow, cpu_percent) == 8);
static_assert(offsetof(QlmThreadRow, cpu_percent_approximate) == 16);
static_assert(offsetof(QlmThreadRow, state) == 24);

static_assert(sizeof(QlmSecurityInfo) == 456);
static_assert(offsetof(QlmSecurityInfo, team_id) == 64);
static_assert(offsetof(QlmSecurityInfo, bundle_id) == 128);
static_assert(offsetof(QlmSecurityInfo, sandbox) == 384);
// The three flags take one byte each, 384 to 386, so the architecture text follows at 387 without
// a gap.
static_assert(offsetof(QlmSecurityInfo, hardened_runtime) == 385);
static_assert(offsetof(QlmSecurityInfo, rosetta) == 386);
static_assert(offsetof(QlmSecurityInfo, architecture) == 387);
static_assert(offsetof(QlmSecurityInfo, _reserved) == 451);

static_assert(sizeof(QlmSecurityResult) == 724 && alignof(QlmSecurityResult) == 4);
// The header follows the 456 bytes of QlmSecurityInfo directly: 456 + 268 = 724.
static_assert(offsetof(QlmSecurityResult, header) == 456);

static_assert(sizeof(QlmArgumentsResult) == 8460 && alignof(QlmArgumentsResult) == 4);
static_assert(offsetof(QlmArgumentsResult, header) == 8192);

static_assert(sizeof(QlmSigningInformation) == 2444 && alignof(QlmSigningInformation) == 4);
static_assert(offsetof(QlmSigningInformation, version) == 256);
static_assert(offsetof(QlmSigningInformation, capabilities) == 384);
// Four one-byte flags fill 1408 to 1411, which puts the next field on a multiple of 4 without
// padding.
static_assert(offsetof(QlmSigningInformation, from_package) == 1408);
static_assert(offsetof(QlmSigningInformation, origin_known) == 1409);
static_assert(offsetof(QlmSigningInformation, capabilities_known) == 1410);
static_assert(offsetof(QlmSigningInformation, file_timed_out) == 1411);
static_assert(offsetof(QlmSigningInformation, file_capabilities_scope) == 1412);
static_assert(offsetof(QlmSigningInformation, file_capabilities_root_uid) == 1416);
static_assert(offsetof(QlmSigningInformation, file_capabilities) == 1420);
