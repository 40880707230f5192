# 7z, RAR, tar and its compressions, CAB and ISO 9660 are read in-process by
# libarchive (Debian: libarchive-dev); its headers stay inside this layer.
find_package(LibArchive 3.3 REQUIRED)
target_link_libraries(${name} PRIVATE LibArchive::LibArchive)
