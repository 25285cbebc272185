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

# The package's documents, as Debian's checker wants them: the copyright in the machine-readable
# format, the changelog compressed without a time stamp (the same bytes at every build), and the
# checker's override for the files under /opt.
set(ORVE_DOC_PACOTE ${CMAKE_SOURCE_DIR}/data/debian)
set(ORVE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${ORVE_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9nc ${ORVE_DOC_PACOTE}/changelog > ${ORVE_CHANGELOG_GZ}
  DEPENDS ${ORVE_DOC_PACOTE}/changelog
  VERBATIM)
add_custom_target(documentos_pacote ALL DEPENDS ${ORVE_CHANGELOG_GZ})
install(FILES ${ORVE_DOC_PACOTE}/copyright ${ORVE_CHANGELOG_GZ} DESTINATION ${ORVE_DESTINO_DADOS}/doc/orve)
install(FILES ${ORVE_DOC_PACOTE}/orve.lintian-overrides DESTINATION ${ORVE_DESTINO_DADOS}/lintian/overrides
        RENAME orve)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orve)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ORVE")
# The summary must not start with the package's name; the long description's lines stay short.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "notas fiscais das unidades gestoras (ORVE - Orvenal)")
set(CPACK_PACKAGE_DESCRIPTION "Registro das notas fiscais liquidadas pelas unidades gestoras, com o\n\
fechamento mensal em disquete (tabelas Paradox) para o órgão arrecadador.\n\
Traz também o atualizador Setup e o manual do usuário (tecla F1).")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe ORVE <orve@orve.org.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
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
