// SPDX-License-Identifier: MIT
// Path security check: the object has the wanted type and owner and nobody
// else may write to it.
#include <sys/stat.h>

#include <vesk/util.h>

#include "util/secure_path.hpp"
#include "util/trace.hpp"

int vesk::secure_status(const struct stat &st, unsigned int type, uid_t uid, gid_t gid) noexcept
{
    // The first failing check decides, in this order.
    if ((st.st_mode & S_IFMT) != type)
        return SECURE_PATH_BAD_TYPE;
    if (uid != uid_t(-1) && st.st_uid != uid)
        return SECURE_PATH_WRONG_OWNER;
    if ((st.st_mode & S_IWOTH) != 0)
        return SECURE_PATH_WORLD_WRITABLE;
    if ((st.st_mode & S_IWGRP) != 0 && (gid == gid_t(-1) || st.st_gid != gid))
        return SECURE_PATH_GROUP_WRITABLE;
    return SECURE_PATH_OK;
}

extern "C" int vesk_secure_path(const char *path, unsigned int type, uid_t uid, gid_t gid,
                                struct stat *sb) noexcept
{
    vesk::trace tr(__func__, VESK_DEBUG_UTIL);
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return tr.ret_int(SECURE_PATH_MISSING);

    const int ret = vesk::secure_status(st, type, uid, gid);
    if (sb != nullptr)
        *sb = st;
    return tr.ret_int(ret);
}

extern "C" int vesk_secure_file(const char *path, uid_t uid, gid_t gid, struct stat *sb) noexcept
{
    return vesk_secure_path(path, S_IFREG, uid, gid, sb);
}

extern "C" int vesk_secure_dir(const char *path, uid_t uid, gid_t gid, struct stat *sb) noexcept
{
    return vesk_secure_path(path, S_IFDIR, uid, gid, sb);
}
