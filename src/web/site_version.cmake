# Writes the service worker: the list of the site's files it caches, and a cache name made from
# their contents, so that every build that changes a file replaces the cache of the one before.
# Run as: cmake -DSITE_DIR=... -DTEMPLATE=... -DFILES="a;b" -P site_version.cmake
set(digests "")
foreach(file ${FILES})
  file(SHA256 ${SITE_DIR}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
endforeach()
string(SHA256 SITE_HASH "${digests}")
string(SUBSTRING ${SITE_HASH} 0 16 SITE_HASH)
list(TRANSFORM FILES PREPEND "'")
list(TRANSFORM FILES APPEND "'")
list(JOIN FILES ", " SITE_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/sw.js @ONLY)
