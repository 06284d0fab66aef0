# sed -E -f installed_readme.sed README.md: the README as it is installed in share/doc/sonarel/.
# A link to a file of the repository points at its installed copy; a link to a file that is not
# installed keeps its text and loses the link. scripts/package-test checks every link resolves.
s#\]\(docs/reference/#](reference/#g
s#\]\(docs/pictures/#](pictures/#g
s#\]\(src/audiere/README\.md\)#](audiere.md)#g
s#\]\(src/console/README\.md\)#](console.md)#g
s#\[([^]]*)\]\((src|bench|tests|scripts|cmake|docs|\.ci)/[^)]*\)#\1#g
