# Installation and packaging.
#
# The install prefix stands for the root of the target system: the program folder is
# <prefix>/opt/VisualOrve (the main program, the updater and the diskette templates in saida/;
# the municipalities list travels inside the program), the desktop entry and the icon go to
# <prefix>/usr/share. `cmake --install build` installs on this machine; `--prefix DIR` lays the
# same tree out under DIR; `cpack` builds the Debian package from the same rules.
# Nothing under /opt is written at run time: there each user's database lives in the user's
# data folder (the program folder is not writable by the user).
# A build folder configured before these rules existed holds CMake's own default, /usr/local:
# that one is moved to the root once, and a prefix chosen by hand is kept.
if(NOT DEFINED CACHE{ORVE_PREFIXO_DEFINIDO})
  if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Raiz do sistema de destino da instalação" FORCE)
  endif()
  set(ORVE_PREFIXO_DEFINIDO ON CACHE INTERNAL "The install prefix has been set once")
endif()

set(ORVE_DESTINO_PROGRAMA opt/VisualOrve)
set(ORVE_DESTINO_DADOS usr/share)
set(ORVE_AREA_DE_TRABALHO ${CMAKE_SOURCE_DIR}/data/area_de_trabalho)

install(TARGETS VisualOrve RUNTIME DESTINATION ${ORVE_DESTINO_PROGRAMA})
if(TARGET Setup)
  install(TARGETS Setup RUNTIME DESTINATION ${ORVE_DESTINO_PROGRAMA})
endif()
install(FILES ${ORVE_MODELOS} DESTINATION ${ORVE_DESTINO_PROGRAMA}/saida)

install(FILES ${ORVE_AREA_DE_TRABALHO}/VisualOrve.desktop DESTINATION ${ORVE_DESTINO_DADOS}/applications)
install(FILES ${ORVE_AREA_DE_TRABALHO}/visualorve.png
        DESTINATION ${ORVE_DESTINO_DADOS}/icons/hicolor/48x48/apps)
install(FILES ${ORVE_AREA_DE_TRABALHO}/visualorve.svg
        DESTINATION ${ORVE_DESTINO_DADOS}/icons/hicolor/scalable/apps)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orve)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ORVE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ORVE - Orvenal: notas fiscais das unidades gestoras")
set(CPACK_PACKAGE_DESCRIPTION "Registro das notas fiscais liquidadas pelas unidades gestoras, com o \
fechamento mensal em disquete (tabelas Paradox). Traz também o atualizador Setup.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe ORVE <orve@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION office)
# The Qt libraries the programs link are found by dpkg-shlibdeps (dpkg-dev); what Qt loads at
# run time is named here: the SQLite driver, the window system plugins, the pt_BR translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, qt6-translations-l10n")
include(CPack)

# The installation test installs the built programs into a temporary prefix and starts them.
if(TARGET tst_instalacao)
  add_dependencies(tst_instalacao VisualOrve modelos_saida)
  if(TARGET Setup)
    add_dependencies(tst_instalacao Setup)
  endif()
  target_compile_definitions(tst_instalacao PRIVATE
    ORVE_PASTA_BUILD="${CMAKE_BINARY_DIR}" ORVE_CMAKE="${CMAKE_COMMAND}")
endif()
