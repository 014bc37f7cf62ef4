#include "data/FirebirdClient.h"

#include <algorithm>

namespace gustel::db::fb {

IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

void RollBack::operator()(ITransaction* tra) const {
    QuietStatus status;
    tra->rollback(&status);
    if (status.getState() & IStatus::STATE_ERRORS) tra->release();
}

void Detach::operator()(IAttachment* att) const {
    QuietStatus status;
    att->detach(&status);
    if (status.getState() & IStatus::STATE_ERRORS) att->release();
}

std::string formatStatus(const IStatus* status) {
    char buf[4096];
    unsigned n = master()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    std::string s(buf, std::min<size_t>(n, std::strlen(buf)));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// True when the error says the attachment itself is gone (server stopped,
// network down, connection killed): the next use then attaches again.
bool connectionLost(const IStatus* status) {
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    for (; v && v[0] != isc_arg_end; v += 2) {
        if (v[0] != isc_arg_gds) continue;
        switch (v[1]) {
            case isc_network_error:
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_lost_db_connection:
            case isc_att_shutdown:
            case isc_shutdown:
            case isc_bad_db_handle: return true;
            default: break;
        }
    }
    return false;
}

// The SQLSTATE of an error, "" when it has none.
std::string sqlState(const IStatus* status) {
    char state[FB_SQLSTATE_SIZE] = {};
    fb_sqlstate(state, reinterpret_cast<const ISC_STATUS*>(const_cast<IStatus*>(status)->getErrors()));
    return state;
}

}  // namespace gustel::db::fb
