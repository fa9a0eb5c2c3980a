# Run by cpack on the files it has staged, before it makes the package of them: every folder
# 0755, whatever the umask of the one who builds it (cpack makes the folders through mkdir, which
# the umask trims; the files have their own modes from install()).
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
