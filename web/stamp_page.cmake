# Makes the page's folder for one build: the page's script, its style and the converter each
# under a name that carries a hash of its content, the markup that loads those names, and a
# service worker that keeps those files under the build's own name. A page that loads a markup
# then loads that markup's files or none, whatever a cache or a newer server holds: no load
# runs half of one build and half of another.
# Usage: cmake -DSOURCES=web/ -DCONVERTER=tervox.js -DPAGE=page/ -DVERSION=1.0.0
#        -DSTAMP=page.stamp -P stamp_page.cmake
# The folder holds this build alone: whatever an earlier one left goes.
file(REMOVE_RECURSE ${PAGE})
file(MAKE_DIRECTORY ${PAGE})

# Copies the file to the page as STEM.HASH.EXTENSION and sets `variable` to that name.
function(place_hashed source stem extension variable)
  file(SHA256 ${source} hash)
  string(SUBSTRING ${hash} 0 16 hash)
  set(name ${stem}.${hash}.${extension})
  configure_file(${source} ${PAGE}/${name} COPYONLY)
  set(${variable} ${name} PARENT_SCOPE)
endfunction()

place_hashed(${SOURCES}/page.js page js PAGE_SCRIPT)
place_hashed(${SOURCES}/style.css style css PAGE_STYLE)
place_hashed(${CONVERTER} tervox js PAGE_CONVERTER)
# The build's name, from everything the page is made of: the markup, the service worker and
# the page's script each carry it, so that each knows the build it belongs to.
set(parts "${PAGE_SCRIPT} ${PAGE_STYLE} ${PAGE_CONVERTER} ${VERSION}")
foreach(name index.html.in sw.js.in manifest.webmanifest icon-512.png)
  file(SHA256 ${SOURCES}/${name} hash)
  string(APPEND parts " ${hash}")
endforeach()
string(SHA256 PAGE_BUILD "${parts}")
string(SUBSTRING ${PAGE_BUILD} 0 16 PAGE_BUILD)
set(PROJECT_VERSION ${VERSION})
configure_file(${SOURCES}/index.html.in ${PAGE}/index.html @ONLY)
configure_file(${SOURCES}/sw.js.in ${PAGE}/sw.js @ONLY)
foreach(name manifest.webmanifest icon-512.png)
  configure_file(${SOURCES}/${name} ${PAGE}/${name} COPYONLY)
endforeach()
file(WRITE ${STAMP} "${PAGE_BUILD}\n")
