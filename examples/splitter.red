; Splitter: multiplies its processes with SPL and sends out eight runners
; spread evenly round the core. Seven times it puts a copy of the runner
; (MOV 0, 1) an eighth of the core further on and starts a new process there
; with SPL; then it becomes the eighth runner itself. To beat the splitter a
; program has to stop all eight runners: the bomber and the scanner, which
; kill the sitter in every round, never do, and their matches against the
; splitter end in draws.

gap     EQU  CORESIZE / 8

launch  MOV  runner, @place      ; a copy of the runner at the next place
        SPL  @place              ; and a new process that runs it
        ADD  #gap, place
        DJN  launch, left        ; seven times
runner  MOV  0, 1                ; then run the runner here as well

place   DAT  #0, #gap            ; where the next runner goes
left    DAT  #0, #7
