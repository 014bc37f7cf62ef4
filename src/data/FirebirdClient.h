#pragma once
// The client library's object interface as the access layer uses it: the
// master interface, statuses disposed with their owners, owners for the
// client's handles, and what an error status says. Inside data/ only.
//
// Every handle of the client has an owner: a handle that its normal path
// does not end (commit, free, close, detach) is given back by its owner when
// a failure leaves the scope, so there is one way out.
#include <firebird/Interface.h>

#include <cstring>
#include <memory>
#include <string>

namespace gustel::db::fb {

using namespace Firebird;

// A value of type T at p, which need not be aligned for T.
template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

IMaster* master();

// A status of the client, disposed with its owner. ThrowingStatus: a call
// that fails throws FbException; QuietStatus: the caller reads its state.
template <class Wrapper>
class OwnedStatus : public Wrapper {
public:
    OwnedStatus() : Wrapper(master()->getStatus()) {}
    ~OwnedStatus() { this->dispose(); }
    OwnedStatus(const OwnedStatus&) = delete;
    OwnedStatus& operator=(const OwnedStatus&) = delete;
};
using ThrowingStatus = OwnedStatus<ThrowStatusWrapper>;
using QuietStatus = OwnedStatus<CheckStatusWrapper>;

// What an owner does with a handle that is still open when it goes.
struct Release {
    template <class T>
    void operator()(T* handle) const {
        handle->release();
    }
};
struct Dispose {
    template <class T>
    void operator()(T* handle) const {
        handle->dispose();
    }
};
struct RollBack {
    void operator()(ITransaction* tra) const;
};
struct Detach {
    void operator()(IAttachment* att) const;
};

using ProviderHandle = std::unique_ptr<IProvider, Release>;
using DpbHandle = std::unique_ptr<IXpbBuilder, Dispose>;
using TransactionHandle = std::unique_ptr<ITransaction, RollBack>;
using StatementHandle = std::unique_ptr<IStatement, Release>;
using MetadataHandle = std::unique_ptr<IMessageMetadata, Release>;
using CursorHandle = std::unique_ptr<IResultSet, Release>;
using BlobHandle = std::unique_ptr<IBlob, Release>;

// The call that ended the handle (commit, free, close) gave it back too:
// the owner lets go of it.
template <class Handle>
void ended(Handle& handle) {
    static_cast<void>(handle.release());
}

// The error text the client formats for a status, without its line breaks
// at the end.
std::string formatStatus(const IStatus* status);
// True when the error says the attachment itself is gone (server stopped,
// network down, connection killed): the next use then attaches again.
bool connectionLost(const IStatus* status);
// The SQLSTATE of an error, "" when it has none.
std::string sqlState(const IStatus* status);

}  // namespace gustel::db::fb
