// The plain tar archives inside an update package, read member by member with
// the archive library: each member's type, name, link target and size come
// from the archive's own fields, never from a listing's text. Unpacking
// writes into a folder of the root through folders it opens one by one
// without following a link, so no link a member (or an earlier archive) made
// is ever followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

struct UpdateMember {
    enum class Kind { file, folder, symlink, hardlink, other };
    Kind kind = Kind::other;
    std::string name;   // as the archive stores it
    std::string link;   // a link's target (a hard link's: the member it joins)
    std::uint64_t size = 0;  // a sparse member by its full size
};

// The checks of one archive's members, each against those before it. A
// member is refused when it is other than a file, folder or link; when its
// name is empty, absolute or climbs (".."); when a symbolic link's target is
// absolute or climbs; when a hard link joins other than an earlier file
// member; when its path goes through (or replaces) an earlier member's
// symbolic link; or when it passes the count or size bounds.
class UpdateMemberCheck {
public:
    UpdateMemberCheck(std::uint64_t limit, std::size_t members) : m_limit(limit), m_members(members) {}

    // The member's path inside the folder ("a/b", "" for the folder itself),
    // or false when it is refused.
    bool take(const UpdateMember& member, std::string& path);
    std::uint64_t total() const { return m_total; }

private:
    std::uint64_t m_limit;
    std::size_t m_members;
    std::uint64_t m_total = 0;
    std::size_t m_count = 0;
    std::set<std::string, std::less<>> m_links;
    std::set<std::string, std::less<>> m_files;
};

// The normal form of a member name or link target: "." components and
// repeated or trailing slashes dropped; false when it is absolute or holds "..".
bool Update_MemberPath(std::string_view name, std::string& path);

// Reads every member of an archive held in memory: the total of its sizes, or
// -1 when it is broken or a member is refused.
std::int64_t Update_CheckArchive(std::span<const std::byte> archive, std::uint64_t limit);

// Unpacks the archive file (firmware path) into the work folder after all of
// its members passed the checks: 0 when done; UPDATE_ERR_NO_MARKER for an
// archive that can't be read, UPDATE_ERR_NOT_DECRYPTED for a refused member
// or one that could not be written where it belongs (a link on its way).
int Update_UnpackArchive(std::string_view archive, std::string_view work, std::uint64_t limit);
