/*
 * Moves values between the program and the Firebird client's message buffers. inputMessage
 * describes a statement's parameters by their kinds, then fills a buffer with null flags and
 * values; a blob too long to go as a text is first written as a blob of its own in the same
 * transaction. readRow decodes one fetched row buffer into Fields by the row's metadata, reading
 * each blob column whole. wholeNumbersMessage and readWholeNumbers describe and read a row of
 * nullable 64-bit integers. Each function holds its own throwing status, so a failing client call
 * throws FbException and the handle owners give back what is still open.
 */
#include "data/Messages.h"

#include <algorithm>
#include <cstring>

namespace gustel::db {

using namespace fb;

namespace {

// Reads the blob whole into memory; RESULT_SEGMENT means the buffer held only part of a longer
// segment, so both results append and the loop ends on any other result, such as the end of the
// blob.
std::string readBlob(IAttachment* att, ITransaction* tra, ISC_QUAD id) {
    ThrowingStatus status;
    BlobHandle blob(att->openBlob(&status, tra, &id, 0, nullptr));
    std::string out;
    char buf[16384];
    for (;;) {
        unsigned got = 0;
        int rc = blob->getSegment(&status, sizeof buf, buf, &got);
        if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
            out.append(buf, got);
        else
            break;
    }
    blob->close(&status);
    // close already gave the handle back, so the owner must not release it again.
    ended(blob);
    return out;
}

// Creates the blob in the statement's transaction and writes it in 32768-byte segments: 70000
// bytes go as 32768, 32768 and 4464; an empty text writes no segment and leaves an empty blob.
ISC_QUAD writeBlob(IAttachment* att, ITransaction* tra, const std::string& bytes) {
    ThrowingStatus status;
    ISC_QUAD id{};
    BlobHandle blob(att->createBlob(&status, tra, &id, 0, nullptr));
    constexpr size_t kSegment = 32768;
    for (size_t at = 0; at < bytes.size(); at += kSegment) {
        const size_t n = std::min(kSegment, bytes.size() - at);
        blob->putSegment(&status, static_cast<unsigned>(n), bytes.data() + at);
    }
    blob->close(&status);
    ended(blob);
    return id;
}

// The longest text a parameter carries. A blob's bytes up to this length go
// as a text, made into the blob by the server in the same exchange; longer
// ones are written as a blob of their own first.
constexpr size_t kLongestText = 32765;
// A blob of 100 bytes is sent as Text; one of 40000 bytes stays Blob and goes through writeBlob.
Param::Kind sentAs(const Param& p) {
    return p.kind == Param::Kind::Blob && p.text.size() <= kLongestText ? Param::Kind::Text : p.kind;
}

}  // namespace

void readRow(IAttachment* att, ITransaction* tra, IMessageMetadata* meta, const unsigned char* buffer,
             unsigned count, const std::vector<std::string>& names, const RegionalSettings& regional,
             std::vector<Field>& row) {
    ThrowingStatus status;
    IUtil* util = master()->getUtilInterface();
    // Every field starts fresh, so nothing from an earlier row survives; name and regional are set
    // even on a null field.
    row.assign(count, Field());
    for (unsigned i = 0; i < count; ++i) {
        Field& f = row[i];
        f.name = names[i];
        f.regional = regional;
        const unsigned char* p = buffer + meta->getOffset(&status, i);
        // A nonzero null indicator leaves the field at its default, null.
        if (load<short>(buffer + meta->getNullOffset(&status, i))) continue;  // stays Kind::Null
        f.null_ = false;
        // Clearing the low bit drops the nullable flag, so nullable and non-nullable columns of
        // one type take the same case.
        switch (meta->getType(&status, i) & ~1u) {
            case SQL_VARYING:
                f.kind = Field::Kind::Text;
                // A VARYING value is a 2-byte length followed by that many bytes.
                f.text.assign(reinterpret_cast<const char*>(p) + sizeof(unsigned short),
                              load<unsigned short>(p));
                break;
            case SQL_TEXT:
                f.kind = Field::Kind::Text;
                // A fixed-length text is taken at its full declared length, padding included.
                f.text.assign(reinterpret_cast<const char*>(p), meta->getLength(&status, i));
                break;
            case SQL_SHORT:
                f.kind = Field::Kind::Integer;
                f.integer = load<int16_t>(p);
                // The scale is kept for asString and asFloat: a stored 1234 with scale -2 stands
                // for 12.34.
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_LONG:
                f.kind = Field::Kind::Integer;
                f.integer = load<int32_t>(p);
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_INT64:
                f.kind = Field::Kind::Integer;
                f.integer = load<int64_t>(p);
                f.scale = meta->getScale(&status, i);
                break;
            case SQL_FLOAT:
                f.kind = Field::Kind::Double;
                f.number = load<float>(p);
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                f.kind = Field::Kind::Double;
                f.number = load<double>(p);
                break;
            case SQL_BOOLEAN:
                f.kind = Field::Kind::Integer;
                // A boolean reads as the integer 1 or 0.
                f.integer = *p ? 1 : 0;
                break;
            case SQL_TYPE_DATE: {
                unsigned y, m, dd;
                util->decodeDate(load<ISC_DATE>(p), &y, &m, &dd);
                f.kind = Field::Kind::Date;
                f.year = int(y), f.month = int(m), f.day = int(dd);
                break;
            }
            case SQL_TYPE_TIME: {
                unsigned h, mi, s, frac;
                // The fraction of a second is decoded but dropped.
                util->decodeTime(load<ISC_TIME>(p), &h, &mi, &s, &frac);
                f.kind = Field::Kind::Time;
                f.hour = int(h), f.minute = int(mi), f.second = int(s);
                break;
            }
            case SQL_TIMESTAMP: {
                const auto ts = load<ISC_TIMESTAMP>(p);
                unsigned y, m, dd, h, mi, s, frac;
                util->decodeDate(ts.timestamp_date, &y, &m, &dd);
                util->decodeTime(ts.timestamp_time, &h, &mi, &s, &frac);
                f.kind = Field::Kind::Timestamp;
                f.year = int(y), f.month = int(m), f.day = int(dd);
                f.hour = int(h), f.minute = int(mi), f.second = int(s);
                break;
            }
            case SQL_BLOB:
                f.kind = Field::Kind::Text;
                // A blob column of any subtype is read whole, in the same transaction, as text.
                f.text = readBlob(att, tra, load<ISC_QUAD>(p));
                break;
            default:  // arrays and types this layer does not read
                // A type with no case here reads as null.
                f.kind = Field::Kind::Null;
                f.null_ = true;
                break;
        }
    }
}

// Two passes: the metadata must be built before its offsets and message length are known, and only
// then can the buffer be filled. Every parameter is declared nullable (type + 1).
MetadataHandle inputMessage(IAttachment* att, ITransaction* tra, const Params& params,
                            std::vector<unsigned char>& buffer) {
    ThrowingStatus status;
    const auto count = static_cast<unsigned>(params.size());
    std::unique_ptr<IMetadataBuilder, Release> builder(master()->getMetadataBuilder(&status, count));
    for (unsigned i = 0; i < count; ++i) {
        const Param& p = params[i];
        switch (sentAs(p)) {
            case Param::Kind::Blob:
                builder->setType(&status, i, SQL_BLOB + 1);
                builder->setSubType(&status, i, 0);
                builder->setLength(&status, i, sizeof(ISC_QUAD));
                break;
            case Param::Kind::Text:
            case Param::Kind::Null:
                // A Null parameter is declared as a one-byte VARYING; only its null flag matters.
                builder->setType(&status, i, SQL_VARYING + 1);
                // Never a length of 0, even for an empty text.
                builder->setLength(&status, i, static_cast<unsigned>(std::max<size_t>(p.text.size(), 1)));
                // Character set 0 lets the bytes travel unconverted.
                builder->setCharSet(&status, i, 0);
                break;
            case Param::Kind::Integer:
                builder->setType(&status, i, SQL_INT64 + 1);
                builder->setLength(&status, i, sizeof(int64_t));
                builder->setScale(&status, i, 0);
                break;
            case Param::Kind::Double:
                builder->setType(&status, i, SQL_DOUBLE + 1);
                builder->setLength(&status, i, sizeof(double));
                break;
        }
    }
    MetadataHandle meta(builder->getMetadata(&status));
    // The buffer is zeroed to the message's full length before any value goes in.
    buffer.assign(meta->getMessageLength(&status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const Param& p = params[i];
        unsigned char* at = buffer.data() + meta->getOffset(&status, i);
        // -1 marks the null indicator of a Null parameter, 0 every other kind.
        const short isNull = p.kind == Param::Kind::Null ? -1 : 0;
        std::memcpy(buffer.data() + meta->getNullOffset(&status, i), &isNull, sizeof isNull);
        switch (sentAs(p)) {
            case Param::Kind::Null: break;
            case Param::Kind::Blob: {
                // The long blob is written now, before the statement runs, in the statement's
                // transaction; only its id goes into the message.
                const ISC_QUAD id = writeBlob(att, tra, p.text);
                std::memcpy(at, &id, sizeof id);
                break;
            }
            case Param::Kind::Text: {
                const auto n = static_cast<unsigned short>(p.text.size());
                // Checked before the length is narrowed to unsigned short, so a longer text throws
                // instead of being cut.
                if (p.text.size() > kLongestText)
                    throw DatabaseError("Text parameter too long for a statement");
                std::memcpy(at, &n, sizeof n);
                std::memcpy(at + sizeof n, p.text.data(), p.text.size());
                break;
            }
            case Param::Kind::Integer: std::memcpy(at, &p.integer, sizeof p.integer); break;
            case Param::Kind::Double: std::memcpy(at, &p.number, sizeof p.number); break;
        }
    }
    return meta;
}

// The output message for execReturning: count nullable BIGINT columns of scale 0, so the server
// converts each returned value into a whole number.
MetadataHandle wholeNumbersMessage(unsigned count) {
    ThrowingStatus status;
    std::unique_ptr<IMetadataBuilder, Release> builder(master()->getMetadataBuilder(&status, count));
    for (unsigned i = 0; i < count; ++i) {
        builder->setType(&status, i, SQL_INT64 + 1);
        builder->setLength(&status, i, sizeof(int64_t));
        builder->setScale(&status, i, 0);
    }
    return MetadataHandle(builder->getMetadata(&status));
}

// buffer must be laid out by meta; a null value keeps its 0.
std::vector<int64_t> readWholeNumbers(IMessageMetadata* meta, const std::vector<unsigned char>& buffer,
                                      unsigned count) {
    ThrowingStatus status;
    std::vector<int64_t> values(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        short isNull = 0;
        std::memcpy(&isNull, buffer.data() + meta->getNullOffset(&status, i), sizeof isNull);
        if (!isNull) std::memcpy(&values[i], buffer.data() + meta->getOffset(&status, i), sizeof(int64_t));
    }
    return values;
}

}  // namespace gustel::db
