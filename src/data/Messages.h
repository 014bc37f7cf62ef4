#pragma once
// Messages of the client's object interface: the input message of a
// statement's bound values, and the fields of an output message's row.
// Inside data/ only.
#include <cstdint>
#include <string>
#include <vector>

#include "data/Firebird.h"
#include "data/FirebirdClient.h"

namespace gustel::db {

// The input message of the parameters: its metadata and its buffer. A
// blob's bytes up to the longest text a parameter carries go as a text, made
// into the blob by the server in the statement's own exchange; longer ones
// are written first as a blob of their own (through att, in tra).
fb::MetadataHandle inputMessage(fb::IAttachment* att, fb::ITransaction* tra, const Params& params,
                                std::vector<unsigned char>& buffer);
// The row in buffer, an output message of meta, as fields (its blobs read
// through att, in tra), read in the regional settings given.
void readRow(fb::IAttachment* att, fb::ITransaction* tra, fb::IMessageMetadata* meta,
             const unsigned char* buffer, unsigned count, const std::vector<std::string>& names,
             const RegionalSettings& regional, std::vector<Field>& row);
// An output message of `count` whole numbers, and their values read from a
// buffer of it (a null as 0).
fb::MetadataHandle wholeNumbersMessage(unsigned count);
std::vector<int64_t> readWholeNumbers(fb::IMessageMetadata* meta, const std::vector<unsigned char>& buffer,
                                      unsigned count);

}  // namespace gustel::db
