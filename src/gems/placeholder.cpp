void tarvelo_gems_placeholder() {}
